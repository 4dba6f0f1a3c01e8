namespace paper { int formsPlaceholder = 0; }

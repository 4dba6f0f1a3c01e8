namespace paper { int appPlaceholder = 0; }

namespace paper { int documentsPlaceholder = 0; }

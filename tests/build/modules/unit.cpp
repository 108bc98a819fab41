// A source for the libraries of the order check; it is configured, never built.
int DrvModuleOrderUnit() { return 0; }

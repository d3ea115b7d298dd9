// Compiles the precompiled header alone.
int main() { return 0; }

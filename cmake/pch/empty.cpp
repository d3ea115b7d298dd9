// Compiles the precompiled header alone.

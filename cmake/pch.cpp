// Compiles the shared precompiled header that every target of the tree reuses.

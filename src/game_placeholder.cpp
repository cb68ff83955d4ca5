// Keeps the game library non-empty while subsystem folders are filled.

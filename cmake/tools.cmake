# Build-time tools (none yet).

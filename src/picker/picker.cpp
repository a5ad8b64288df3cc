// The file picker window `op` comes with the editing commands.

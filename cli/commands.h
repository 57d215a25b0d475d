// The subcommands of tarnvolde-cli. Each takes the arguments after its own
// name (argv[0] is the subcommand's name) and returns the process's exit
// status.
#pragma once

int split_command(int argc, char** argv);
int crunch_command(int argc, char** argv);
int decrunch_command(int argc, char** argv);
int join_command(int argc, char** argv);
int info_command(int argc, char** argv);

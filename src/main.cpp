/*
 * Hands the process arguments to Program::Main and returns its result as the exit code.
 */
#include "server/Program.h"

int main(int argc, char** argv) { return Quillon::PHP::LanguageServer::Program::Main(argc, argv); }

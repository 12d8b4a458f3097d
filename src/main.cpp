/*
 * Hands the context builder over uncalled; startShell runs it on its own thread.
 */
#include "src/start_shell.hpp"

int main() { return trellune::startShell(trellune::buildShellContext, trellune::coreModules()); }

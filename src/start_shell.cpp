#include "src/start_shell.hpp"

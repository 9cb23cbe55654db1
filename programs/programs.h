// The entries of the program table, declared from the one list of programs.
#pragma once

#include "programs/program_list.h"

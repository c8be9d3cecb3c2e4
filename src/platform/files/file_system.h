#pragma once
// The file operations of the program on DOS paths and host paths, in one include for the
// code that uses several of them: the file errors, reading a file whole, replacing a file
// safely, and creating a new file that never replaces another.
#include "platform/files/file_errors.h"
#include "platform/files/file_replacement.h"
#include "platform/files/input_file.h"
#include "platform/files/new_file.h"

// drvuninst.exe driven from outside with files of the plan in the prefix.
#include <gtest/gtest.h>

// The lamp system run by the real host as a process: "-output console" and "-output network"
// followed from outside by socat, nc and Python clients.
#include "probeprocess.h"

#include "testsupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/wait.h>

using namespace zelk::test;

namespace
{
TEST(OutputProbe, Placeholder) {}
} // namespace

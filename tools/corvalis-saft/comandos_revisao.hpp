#pragma once

#include <string>
#include <vector>

// corvalis-saft revisao-analitica: the analytical review of N against N-1, as text or JSON.

// `revisao-analitica N.xml N-1.xml [--json]`: 0 printed, 1 the review failed (its message and the
// cause on standard error), 2 a wrong command line.
int comando_revisao_analitica(const std::vector<std::string>& args);

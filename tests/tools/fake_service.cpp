// The test suite's stand-in for the correction service as a program of its own, so that a program built for
// another system (the Windows build under wine) can be checked against it: prints its address, answers until
// its standard input closes, then prints how many sentences it was sent.

#include "fakes/fake_ecnet.h"

#include <iostream>
#include <string>

int main()
{
    fakes::FakeEcnet fake;
    // One mistake the corpus documents never contain, so that a run can be seen to report what it was told.
    fakes::Answer wrong;
    wrong.fragments.push_back({0, 2, "澄文", "澄清"});
    fake.script("澄文匣的测试句子。", wrong);
    std::cout << fake.base() << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    std::cout << "sentences: " << fake.ecnet_requests().size() << "\ntokens: " << fake.token_requests() << std::endl;
    return 0;
}

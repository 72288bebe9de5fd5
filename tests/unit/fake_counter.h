/* A counter for the tests of the counters' status polls: it answers each command from a table
 * and records what it was asked; one command's exchange can be made to fail. */
#ifndef KIV2_TEST_FAKE_COUNTER_H
#define KIV2_TEST_FAKE_COUNTER_H

#include "cpc_3010_reply.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

struct FakeCounter {
    std::map<std::string, std::string> answers;
    std::string fail_at; /* this command's exchange fails */
    std::vector<std::string> asked;

    static BOOL exchange(void *user, const char *command, char *answer)
    {
        auto *f = static_cast<FakeCounter *>(user);
        f->asked.push_back(command);
        if (command == f->fail_at)
            return FALSE;
        snprintf(answer, CPC3010_ANSWER_SIZE, "%s", f->answers[command].c_str());
        return TRUE;
    }
};

#endif

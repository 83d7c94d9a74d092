#pragma once
// The benchmarks' server run: `--server STATE_FILE` anywhere on the command
// line makes every database of the run open on the PostgreSQL cluster whose
// connection scripts/pg-test-cluster.sh wrote to STATE_FILE (the same
// throw-away cluster the tests use; bench/run-server-benchmarks.sh starts and
// stops one). The switch is taken out of argv so that the positional
// arguments keep their places.

#include "platform/db/tests/server_env.h"

#include <cstring>

namespace tdv::bench {

// True when the run is on the server.
inline bool takeServerSwitch(int &argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--server") != 0)
            continue;
        if (i + 1 >= argc) {
            std::fprintf(stderr, "--server needs the cluster's state file\n");
            std::exit(2);
        }
        qputenv("TRADIVO_TEST_PG_STATE", argv[i + 1]);
        for (int k = i; k + 2 <= argc; ++k)
            argv[k] = argv[k + 2];
        argc -= 2;
        return tdv::db::testing::useTestServer();
    }
    return false;
}

} // namespace tdv::bench

// The HTTP routes a machine registers: the machine API's body (judged by jq), an inactive
// server, clearing, and a handler running on another thread while the routes are cleared.
#include "http.h"

#include "device.h"

#include "testdevice.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{

using namespace zelk::test;

http_response_ptr get(http_manager const &http, char const *path, bool *served = nullptr)
{
    auto response = std::make_shared<http_response>();
    bool const found = http.serve(std::make_shared<http_request>("GET", path), response);
    if (served)
        *served = found;
    return response;
}

class HttpMachineApi : public TempDirTest
{
protected:
    HttpMachineApi()
    {
        // A tag holding a quote and a control byte, which the body must escape.
        device_t &board = m_config.add("board", TEST_DEVICE, 0);
        m_config.add("sub", TEST_DEVICE, 0, &board);
        m_config.add("odd\"\x01tag", TEST_DEVICE, 0);
    }

    test_config m_config{TEST_DEVICE};
};

TEST_F(HttpMachineApi, BodyJudgedByJq)
{
    http_manager http(true, 8080, "web");
    export_machine_api(http, "testsys", m_config.root_device());
    bool served = false;
    auto const response = get(http, "/api/machine", &served);
    ASSERT_TRUE(served);
    EXPECT_EQ(response->status(), 200);
    EXPECT_EQ(response->content_type(), "application/json");
    std::string const &body = response->body();
    EXPECT_EQ(body, "{\"name\":\"testsys\",\"devices\":[\":\",\":board\",\":board:sub\",\":odd\\\"\\u0001tag\"]}");
    EXPECT_EQ(body.find_first_of(" \n\r\t"), std::string::npos);
    EXPECT_NE(body.find("\\\""), std::string::npos);
    EXPECT_NE(body.find("\\u0001"), std::string::npos);

    ZELK_REQUIRE_TOOL("jq");
    std::string const file = tmp("machine.json");
    write_file(file, body);
    auto const judged = run_command("jq -e '.name==\"testsys\" and .devices[0]==\":\" and (.devices|length)==4 and "
                                    ".devices[3]==\":odd\\\"\\u0001tag\"' " +
                                    shell_quote(file));
    EXPECT_EQ(judged.status, 0) << judged.out;
    EXPECT_EQ(judged.out, "true\n");
}

TEST_F(HttpMachineApi, RequestDetailsPlayNoPart)
{
    http_manager http(true, 8080, "web");
    export_machine_api(http, "testsys", m_config.root_device());
    auto const plain = get(http, "/api/machine");
    auto response = std::make_shared<http_response>();
    ASSERT_TRUE(http.serve(std::make_shared<http_request>("POST", "/api/machine", "x=1", "junk"), response));
    EXPECT_EQ(response->body(), plain->body());
    bool served = true;
    get(http, "/api/machine/", &served);
    EXPECT_FALSE(served);
}

TEST_F(HttpMachineApi, InactiveServerHoldsNothingAndClearEmptiesTheTable)
{
    http_manager off(false, 8080, "web");
    export_machine_api(off, "testsys", m_config.root_device());
    EXPECT_FALSE(off.has_handler("/api/machine"));
    bool served = true;
    get(off, "/api/machine", &served);
    EXPECT_FALSE(served);

    http_manager on(true, 8080, "web");
    export_machine_api(on, "testsys", m_config.root_device());
    EXPECT_TRUE(on.has_handler("/api/machine"));
    on.clear();
    EXPECT_FALSE(on.has_handler("/api/machine"));
    get(on, "/api/machine", &served);
    EXPECT_FALSE(served);
}

// Under the tsan preset: a handler served from another thread while the routes are cleared.
TEST(HttpThread, ClearWaitsForRunningHandlersAndNoneRunsAfterwards)
{
    http_manager http(true, 8080, "web");
    std::atomic<bool> running{false}, cleared{false}, late{false};
    std::atomic<int> calls{0};
    http.add_http_handler("/slow", [&](http_request_ptr, http_response_ptr response)
                          {
                              running = true;
                              if (cleared)
                                  late = true;
                              std::this_thread::sleep_for(std::chrono::milliseconds(20));
                              if (cleared)
                                  late = true;
                              response->set_body("done");
                              ++calls;
                          });
    std::atomic<bool> stop{false};
    std::thread server([&]
                       {
                           while (!stop)
                               get(http, "/slow");
                       });
    while (!running)
        std::this_thread::yield();
    http.clear();
    cleared = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    stop = true;
    server.join();
    EXPECT_GE(calls.load(), 1);
    EXPECT_FALSE(late.load());
}

} // namespace

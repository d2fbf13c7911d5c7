/*
 * Checks that holders whose lifetimes overlap share one object, on one thread or on eight, and
 * that a fresh object is built after the last holder lets go. Both tests count constructions in
 * the static Counted::made, so each sets it to 0 before the first get.
 */
#include "shared/platform/SharedInstance.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
struct Counted
{
    Counted() { ++made; }
    static inline int made = 0;
};
} // namespace

TEST (SharedInstance, HoldersShareOneObjectAndANewOneFollowsTheLast)
{
    tolvane::platform::SharedInstance<Counted> shared;
    Counted::made = 0;

    auto first = shared.get();
    auto second = shared.get();
    EXPECT_EQ (first, second);
    EXPECT_EQ (Counted::made, 1);
    EXPECT_TRUE (shared.isHeld());

    first.reset();
    EXPECT_TRUE (shared.isHeld());
    second.reset();
    EXPECT_FALSE (shared.isHeld());

    auto third = shared.get();
    EXPECT_EQ (Counted::made, 2);
}

TEST (SharedInstance, TakersOnManyThreadsGetOneObject)
{
    tolvane::platform::SharedInstance<Counted> shared;
    Counted::made = 0;
    // Held to the end of the test, so the object outlives every taker and made stays at 1 in
    // whatever order the threads run.
    auto keep = shared.get([] { return std::make_shared<Counted>(); });

    std::vector<std::shared_ptr<Counted>> seen (8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back ([&, i] { seen[i] = shared.get(); });
    for (auto& t : threads)
        t.join();

    for (auto& s : seen)
        EXPECT_EQ (s, keep);
    EXPECT_EQ (Counted::made, 1);
}

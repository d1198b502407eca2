/*
 * Tests the process-wide registry that maps effect names to definition pointers. A lookup returns
 * the pointer last registered under that name, a null registration is ignored, and clear() empties
 * the registry. A threaded test checks that concurrent registration and lookup keep each thread's
 * entry intact. Each test clears the registry at its start and end, because the registry is static
 * state shared by every test in the process.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "definition/XMLEffectDefinition.h"
#include "definition/EffectDefinitionRegistry.h"

namespace {

TEST(EffectDefinitionRegistry, StoresReplacesAndForgetsEntries) {
    EffectDefinitionRegistry::clear();
    XMLEffectDefinition first;
    XMLEffectDefinition second;

    // A name that was never registered looks up as nullptr.
    EXPECT_EQ(EffectDefinitionRegistry::getDefinition("fx"), nullptr);

    EffectDefinitionRegistry::registerDefinition("fx", &first);
    EXPECT_EQ(EffectDefinitionRegistry::getDefinition("fx"), &first);
    EXPECT_EQ(EffectDefinitionRegistry::getDefinition("other"), nullptr);

    // A second registration under the same name overwrites the first one rather than being
    // ignored.
    EffectDefinitionRegistry::registerDefinition("fx", &second);
    EXPECT_EQ(EffectDefinitionRegistry::getDefinition("fx"), &second);

    // A null definition never replaces a stored one.
    EffectDefinitionRegistry::registerDefinition("fx", nullptr);
    EXPECT_EQ(EffectDefinitionRegistry::getDefinition("fx"), &second);
    EffectDefinitionRegistry::registerDefinition("fresh", nullptr);
    EXPECT_EQ(EffectDefinitionRegistry::getDefinition("fresh"), nullptr);

    EffectDefinitionRegistry::clear();
    EXPECT_EQ(EffectDefinitionRegistry::getDefinition("fx"), nullptr);
}

TEST(EffectDefinitionRegistry, ConcurrentRegistrationAndLookup) {
    EffectDefinitionRegistry::clear();
    // The vector is sized up front and never grows, so the addresses the threads register stay
    // valid for the whole test.
    std::vector<XMLEffectDefinition> definitions(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &definitions] {
            const std::string name = "effect" + std::to_string(t);
            for (int i = 0; i < 500; ++i) {
                EffectDefinitionRegistry::registerDefinition(name, &definitions[t]);
                // ASSERT_EQ inside the lambda returns only from the lambda, so a failure ends that
                // thread's loop but not the test.
                ASSERT_EQ(EffectDefinitionRegistry::getDefinition(name), &definitions[t]);
                // Each thread also reads the next thread's name, so lookups of one key race with
                // writes to another key.
                EffectDefinitionRegistry::getDefinition("effect" + std::to_string((t + 1) % 4));
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < 4; ++t) {
        // Once the threads are joined, every name must still map to its own thread's definition.
        EXPECT_EQ(EffectDefinitionRegistry::getDefinition("effect" + std::to_string(t)), &definitions[t]);
    }
    EffectDefinitionRegistry::clear();
}

}  // namespace

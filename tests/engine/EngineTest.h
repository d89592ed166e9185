// Shared fixture of the engine tests: a fresh engine with recording seams and a running scene.
#pragma once

#include <gtest/gtest.h>

#include "engine/Director.h"
#include "engine/Scene.h"
#include "engine/testing/Testing.h"

class EngineTest : public ::testing::Test {
  protected:
    engine::testing::EngineFixture env;
    engine::Scene* scene = nullptr;

    void SetUp() override {
        scene = engine::Scene::createWithPhysics();
        engine::Director::getInstance()->runWithScene(scene);
    }
};

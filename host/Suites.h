// The suite tables the host hands out through fetchSuite.
#pragma once

namespace ofxhost {

const void* propertySuiteV1();
const void* imageEffectSuiteV1();
const void* parameterSuiteV1();
const void* parametricParameterSuiteV1();
const void* memorySuiteV1();
const void* multiThreadSuiteV1();
const void* messageSuiteV1();
const void* messageSuiteV2();
const void* interactSuiteV1();
const void* drawSuiteV1();
const void* timeLineSuiteV1();
const void* progressSuiteV1();
const void* progressSuiteV2();

// Threads of the multithread suite.
void setThreadCount(unsigned int n);

}  // namespace ofxhost

#pragma once

class XServer;

/**
 * In a test's cleanup(): when the test function failed, keeps a picture of
 * the whole screen in the build folder and says where.
 */
void keepScreenshotIfFailed(const XServer &server);

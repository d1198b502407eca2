// The image processor: GPU entry points or CPU bands over the render window.

#include <algorithm>

#include "ofxsProcessing.H"

namespace OFX {

OfxRectI tileForThread(const OfxRectI& window, unsigned int threadId, unsigned int nThreads) {
    OfxRectI tile = window;
    const long long rows = std::max(0, window.y2 - window.y1);
    if (nThreads == 0 || threadId >= nThreads || rows == 0) {
        tile.y2 = tile.y1;
        return tile;
    }
    // Bands differ by at most one row; every row belongs to exactly one band.
    tile.y1 = window.y1 + static_cast<int>(rows * threadId / nThreads);
    tile.y2 = window.y1 + static_cast<int>(rows * (threadId + 1) / nThreads);
    return tile;
}

ImageProcessor::ImageProcessor(ImageEffect& effect) : _effect(effect) {}
ImageProcessor::~ImageProcessor() = default;

void ImageProcessor::setGPURenderArgs(const RenderArguments& args) {
    _isEnabledOpenCLRender = args.isEnabledOpenCLRender;
    _isEnabledCudaRender = args.isEnabledCudaRender;
    _isEnabledMetalRender = args.isEnabledMetalRender;
    _pOpenCLCmdQ = args.pOpenCLCmdQ;
    _pCudaStream = args.pCudaStream;
    _pMetalCmdQ = args.pMetalCmdQ;
}

void ImageProcessor::multiThreadFunction(unsigned int threadId, unsigned int nThreads) {
    const OfxRectI tile = tileForThread(_renderWindow, threadId, nThreads);
    if (tile.y2 > tile.y1 && tile.x2 > tile.x1) multiThreadProcessImages(tile);
}

void ImageProcessor::process() {
    preProcess();
    if (_isEnabledOpenCLRender) {
        processImagesOpenCL();
    } else if (_isEnabledCudaRender) {
        processImagesCUDA();
    } else if (_isEnabledMetalRender) {
        processImagesMetal();
    } else {
        const int rows = _renderWindow.y2 - _renderWindow.y1;
        const int cols = _renderWindow.x2 - _renderWindow.x1;
        if (rows > 0 && cols > 0) {
            // Never more bands than rows: surplus threads would get nothing.
            const unsigned int nThreads =
                std::min<unsigned int>(MultiThread::getNumCPUs(), static_cast<unsigned int>(rows));
            multiThread(nThreads);
        }
    }
    postProcess();
}

}  // namespace OFX

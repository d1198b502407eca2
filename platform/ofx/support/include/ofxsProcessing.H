#ifndef OFXS_PROCESSING_H
#define OFXS_PROCESSING_H

// Image processing over a render window: on the GPU through one of the three
// GPU entry points, or on the CPU split into horizontal bands, one per host
// thread.

#include "ofxsImageEffect.h"
#include "ofxsMultiThread.h"

namespace OFX {

class ImageProcessor : public MultiThread::Processor {
 public:
  explicit ImageProcessor(ImageEffect &effect);
  ~ImageProcessor() override;

  void setDstImg(Image *image) { _dstImg = image; }
  void setRenderWindow(OfxRectI rect) { _renderWindow = rect; }
  // Takes the GPU flags and queue/stream pointers of the render.
  void setGPURenderArgs(const RenderArguments &args);

  virtual void processImagesOpenCL() {}
  virtual void processImagesCUDA() {}
  virtual void processImagesMetal() {}
  // Processes procWindow on the CPU; called once per band, from several
  // threads at once.
  virtual void multiThreadProcessImages(OfxRectI procWindow) = 0;
  virtual void preProcess() {}
  virtual void postProcess() {}

  void multiThreadFunction(unsigned int threadId, unsigned int nThreads) override;

  // preProcess, then the enabled GPU entry point (OpenCL, else CUDA, else
  // Metal) or the CPU bands, then postProcess.
  virtual void process();

 protected:
  ImageEffect &_effect;
  Image *_dstImg = nullptr;
  OfxRectI _renderWindow{0, 0, 0, 0};
  bool _isEnabledOpenCLRender = false;
  bool _isEnabledCudaRender = false;
  bool _isEnabledMetalRender = false;
  void *_pOpenCLCmdQ = nullptr;
  void *_pCudaStream = nullptr;
  void *_pMetalCmdQ = nullptr;
};

// The band of rows [y1, y2) that thread threadId of nThreads processes in
// window; empty (y1 == y2) when there are more threads than rows.
OfxRectI tileForThread(const OfxRectI &window, unsigned int threadId, unsigned int nThreads);

}  // namespace OFX

#endif  // OFXS_PROCESSING_H

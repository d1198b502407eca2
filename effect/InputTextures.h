#pragma once
// The instance's input textures: one cached texture per input, updated in
// place while the host keeps delivering the same buffer at the same size,
// and the three 1x1 default textures that stand in for unconnected inputs.
//
// Lock: its own mutex, taken by every member function and never held while
// another lock is taken.

#include <cstddef>
#include <map>
#include <mutex>
#include <string>

#include <cuda_runtime.h>

class InputTextures {
  public:
    // Pixels an array texture is still to receive: this frame's image,
    // copied only when a pass reads the texture (uploadRead).
    struct PendingUpload {
        const void* pixels = nullptr;  // null: the array holds what it should
        int rowBytes = 0;
        bool devicePixels = false;
    };

    // One cached texture of an input image or a default colour.
    struct Record {
        cudaArray_t array = nullptr;  // null for a zero-copy texture
        cudaTextureObject_t texture = 0;
        const void* sourcePtr = nullptr;  // host pixels the texture was made from
        int width = 0;
        int height = 0;
        bool zeroCopy = false;  // pitch-2D view on the host's device memory
        PendingUpload pending;
    };

    // When create and update copy the pixels into an array texture: at once,
    // or when a pass reads the texture (the pixels must then stay valid until
    // the frame's passes have run).
    enum class Upload { Now, WhenRead };

    InputTextures() = default;
    ~InputTextures();
    InputTextures(const InputTextures&) = delete;
    InputTextures& operator=(const InputTextures&) = delete;

    // Device pixels with rows in ascending order are viewed in place (no
    // copy) unless this is off; the host profile turns it off where such
    // views are not safe.
    void setZeroCopyAllowed(bool allowed);

    // create replaces the record cached under name (releasing the old one
    // first); update gives the existing record new pixels. Copies go to
    // stream, so kernels on that stream see the new pixels; with
    // Upload::WhenRead an array texture's copy waits for uploadRead.
    // False (logged) when the pixels are not a usable image or a runtime call
    // fails; a failed create leaves no record.
    bool create(const std::string& name, int width, int height, const void* pixels, int rowBytes, cudaStream_t stream,
                Upload upload = Upload::Now);
    bool update(const std::string& name, const void* pixels, int rowBytes, cudaStream_t stream,
                Upload upload = Upload::Now);
    // Copies the pending pixels of every record whose texture is one of
    // `read` (a pass is about to read them) on stream. False (logged) when a
    // copy fails; that record stays pending.
    bool uploadRead(const cudaTextureObject_t* read, std::size_t count, cudaStream_t stream);
    // Forgets every pending upload (their pixels belong to a frame that is over).
    void dropPending();
    // A copy of the record cached under name; false when there is none.
    bool find(const std::string& name, Record& record) const;
    // Releases every record and the default textures.
    void release();

    // The three 1x1 textures black, white and transparent; all or none.
    bool createDefaults(int width, int height);
    bool defaultsCreated() const;
    // noinput mode 1 black, 2 white, 3 transparent; 0 (and any other) none.
    cudaTextureObject_t defaultTexture(int mode) const;

  private:
    static void releaseRecord(Record& record, const std::string& name);

    mutable std::mutex mutex;
    bool zeroCopyAllowed = true;
    std::map<std::string, Record> records;
    Record defaultBlack;
    Record defaultWhite;
    Record defaultTransparent;
    bool defaultTexturesCreated = false;
};

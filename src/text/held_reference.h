// A reference to one of the host's device objects, counted while the frame
// holds it (a stream or texture read from the device to be put back). The
// one place such a reference is let go of.
//
// Deliberately without a destructor that releases: it lives in process-wide
// state, and nothing may call into Direct3D when the process ends.
#pragma once

template <class Interface>
class HeldReference {
 public:
  // Where a Get call writes the reference it counts; empty until then.
  Interface** Receive() {
    LetGo();
    return &object_;
  }
  // Takes over a reference already counted for us.
  void Hold(Interface* counted) {
    LetGo();
    object_ = counted;
  }
  Interface* get() const { return object_; }
  // Releases the reference, if any; safe to call again.
  void LetGo() {
    if (Interface* object = object_) {
      object_ = nullptr;
      object->Release();
    }
  }

 private:
  Interface* object_ = nullptr;
};

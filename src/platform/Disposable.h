#pragma once
// Resources that their owner releases explicitly (streams, workers, models)
// implement IDisposable; containers and worker loops dispose what they hold
// through it. Dispose may be called more than once and must tolerate that.

namespace Quillon::Platform {

class IDisposable {
 public:
  virtual ~IDisposable() = default;
  virtual void Dispose() = 0;
};

}  // namespace Quillon::Platform

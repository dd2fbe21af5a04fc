// The media client's own thread. Room work, signalling and every room delegate callback run
// there, one task after another; never on the main thread.
#pragma once

#include <functional>

namespace lumo::call_core::media {

class ClientQueue {
 public:
  static ClientQueue& shared();

  void post(std::function<void()> task);
  // Blocks until every task posted before this call has run. Not for the client thread itself.
  void flush();
  [[nodiscard]] bool is_client_thread() const;

 private:
  ClientQueue();
  struct State;
  State* m_state;
};

}  // namespace lumo::call_core::media

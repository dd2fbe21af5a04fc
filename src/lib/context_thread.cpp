/*
 * Lends a job on the caller's stack to a new thread, waits for that thread to end and moves the
 * built context out. No lock guards the job, because the caller reads the result only after the
 * join.
 */
#include "lib/context_thread.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace lumo::app_lib {
namespace {

struct ContextJob {
  const std::function<Result<framework::AppContext>()>* build;
  std::optional<Result<framework::AppContext>> result;
};

void* run_context_job(void* raw) {
  auto* job = static_cast<ContextJob*>(raw);
  // Linux takes at most 15 characters here and refuses a longer name.
  pthread_setname_np(pthread_self(), "app-context");
  job->result = (*job->build)();
  return nullptr;
}

}  // namespace

framework::AppContext build_context_on_large_stack(
    const std::function<Result<framework::AppContext>()>& build) {
  ContextJob job{&build, std::nullopt};
  pthread_attr_t attributes;
  pthread_t thread;
  if (pthread_attr_init(&attributes) != 0 ||
      pthread_attr_setstacksize(&attributes, kContextThreadStackBytes) != 0 ||
      pthread_create(&thread, &attributes, run_context_job, &job) != 0) {
    std::fputs("unable to create thread with 8MiB stack\n", stderr);
    std::abort();
  }
  pthread_attr_destroy(&attributes);
  pthread_join(thread, nullptr);
  // The optional tells whether the thread stored anything, the Result inside it whether the build
  // succeeded.
  if (!job.result || !job.result->has_value()) {
    const std::string why = job.result ? job.result->error() : std::string("no result");
    std::fprintf(stderr, "the generated application context failed during creation: %s\n",
                 why.c_str());
    // Unlike the abort above, this runs the exit handlers and flushes open streams.
    std::exit(101);
  }
  return std::move(**job.result);
}

}  // namespace lumo::app_lib

/*
 * Publishes the relay as one blocking command whose handler unwraps the request, runs it through
 * execute_http_request and answers with the response or a CommandError.
 */
#include "http/http_commands.h"

#include "http/http_request.h"

namespace lumo::http {
namespace {

struct RelayArgs {
  HttpRequest request;
  static constexpr auto fields() {
    return std::tuple{record::field("request", &RelayArgs::request)};
  }
};

}  // namespace

std::vector<lib::Command> http_commands() {
  return {lib::command<RelayArgs>(
              "http_request", lib::CommandMode::Blocking,
              [](const RelayArgs& args, const lib::CommandContext&) -> lib::CommandResult {
                auto response = execute_http_request(args.request);
                if (!response)
                  return fail(lib::CommandError(std::move(response.error())));
                // The conversion goes through to_json for HttpResponse, whose four keys have to
                // stay the same as those declared in answers() below.
                return lumo::Json(*response);
              })
              .answers(lib::answer::record({{"status", lib::answer::number()},
                                            {"statusText", lib::answer::text()},
                                            {"headers", lib::answer::map_of(lib::answer::text())},
                                            {"body", lib::answer::text()}}))};
}

}  // namespace lumo::http

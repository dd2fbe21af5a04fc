#include "http/http_commands.h"

#include "http/http_request.h"

namespace lumo::http {

std::vector<lib::Command> http_commands() {
  return {lib::Command{
      "http_request",
      lib::CommandMode::Blocking,
      {lib::arg<HttpRequest>("request")},
      [](const lib::CommandArgs& args, const lib::CommandContext&) -> lib::CommandResult {
        auto response = execute_http_request(args.get<HttpRequest>("request"));
        if (!response)
          return fail(lib::CommandError(std::move(response.error())));
        return lumo::Json(*response);
      }}};
}

}  // namespace lumo::http

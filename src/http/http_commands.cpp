#include "http/http_commands.h"

#include "http/http_request.h"
#include "lib/blocking.h"

namespace lumo::http {

std::vector<lib::Command> http_commands() {
  return {lib::Command{
      "http_request",
      lib::CommandMode::Async,
      {lib::arg<HttpRequest>("request")},
      [](const lib::CommandArgs& args, const lib::CommandContext& context) -> lib::CommandResult {
        HttpRequest request = args.get<HttpRequest>("request");
        auto response = lib::run_blocking(
            context.app, [request = std::move(request)] { return execute_http_request(request); });
        if (!response)
          return fail(lib::CommandError(std::move(response.error())));
        return nlohmann::json(*response);
      }}};
}

}  // namespace lumo::http

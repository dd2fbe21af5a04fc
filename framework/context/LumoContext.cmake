# lumo_generate_context(TARGET <library> CONFIG <app.config.json> [ASSETS <dir>]
#                       [DEPENDS <target>...] [DEV] [DEV_CSP])
#
# Builds a static library that defines lumo_generated_context() from the configuration file, the
# capability files in the "capabilities" folder beside it, the permission manifests of the
# framework (framework/context/permissions) and of the application ("permissions" beside the
# configuration), and every file under ASSETS (default: the configuration's build.frontendDist,
# relative to the configuration file). The generator runs on every build and rewrites its outputs
# only when the configuration or an asset changed. DEPENDS names targets that produce ASSETS (the
# front-end build); without them ASSETS must exist at configure time. DEV adds the development
# sources of the content security policy; DEV_CSP adds only those, in a build that is otherwise
# not a development one (pages from the asset table, no developer tools by default).
set(LUMO_CONTEXT_PERMISSIONS_DIR ${CMAKE_CURRENT_LIST_DIR}/permissions CACHE INTERNAL "")

function(lumo_generate_context)
  cmake_parse_arguments(ARG "DEV;DEV_CSP" "TARGET;CONFIG;ASSETS" "DEPENDS" ${ARGN})
  if(NOT ARG_TARGET OR NOT ARG_CONFIG)
    message(FATAL_ERROR "lumo_generate_context: TARGET and CONFIG are required")
  endif()
  get_filename_component(config ${ARG_CONFIG} ABSOLUTE)
  if(NOT EXISTS ${config})
    message(FATAL_ERROR "lumo_generate_context: configuration ${config} does not exist")
  endif()
  get_filename_component(config_dir ${config} DIRECTORY)

  set(assets ${ARG_ASSETS})
  if(NOT assets)
    file(READ ${config} config_text)
    string(JSON assets ERROR_VARIABLE json_error GET "${config_text}" build frontendDist)
    if(json_error)
      message(FATAL_ERROR "lumo_generate_context: ${config} has no build.frontendDist and no ASSETS was given")
    endif()
    set(assets ${config_dir}/${assets})
  endif()
  get_filename_component(assets ${assets} ABSOLUTE BASE_DIR ${config_dir})
  if(NOT IS_DIRECTORY ${assets} AND NOT ARG_DEPENDS)
    message(FATAL_ERROR
      "lumo_generate_context(${ARG_TARGET}): the asset folder ${assets} does not exist. "
      "Build the front end first (npm run build in frontend/) or pass the target that builds it "
      "as DEPENDS.")
  endif()

  find_program(LUMO_GPERF gperf REQUIRED)
  string(MAKE_C_IDENTIFIER "lumo_assets_${ARG_TARGET}" symbol)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${ARG_TARGET}-context)
  set(dev_flag)
  if(ARG_DEV)
    set(dev_flag --dev)
  endif()
  if(ARG_DEV_CSP)
    list(APPEND dev_flag --dev-csp)
  endif()

  add_custom_target(${ARG_TARGET}-generate
    COMMAND lumo-context-gen
      --config ${config}
      --permissions ${LUMO_CONTEXT_PERMISSIONS_DIR}
      --permissions ${config_dir}/permissions
      --assets ${assets}
      --out ${out}
      --symbol ${symbol}
      --gperf ${LUMO_GPERF}
      ${dev_flag}
    BYPRODUCTS ${out}/context.cpp ${out}/asset_keys.inc
    COMMENT "Generating the application context ${ARG_TARGET}"
    VERBATIM)

  if(ARG_DEPENDS)
    add_dependencies(${ARG_TARGET}-generate ${ARG_DEPENDS})
  endif()

  add_library(${ARG_TARGET} STATIC ${out}/context.cpp)
  add_dependencies(${ARG_TARGET} ${ARG_TARGET}-generate)
  target_include_directories(${ARG_TARGET} PRIVATE ${out})
  target_link_libraries(${ARG_TARGET} PUBLIC lumo_framework_context)
endfunction()

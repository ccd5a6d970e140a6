# Builds the Windows Installer package from ykt.wxs (cmake -P):
#
#   cmake -DINPUTS=<build>/msi/inputs.cmake -DVERSION=X.Y.Z -DOUTPUT=file.msi -P MakeMsi.cmake
#
# INPUTS (written by cmake/WindowsMsi.cmake) names the tools, the source and
# the files; VERSION is the package's version. The build makes the package of
# the project's version with it, and the Wine test an older one to upgrade
# from: one command line for both.
cmake_minimum_required(VERSION 3.20)
foreach(variable INPUTS VERSION OUTPUT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "MakeMsi.cmake needs -D${variable}=...")
  endif()
endforeach()
include(${INPUTS})

# wixl finds sources only relative to its working folder: the files go into
# a folder of their own, under the names ykt.wxs gives them.
get_filename_component(name ${OUTPUT} NAME_WE)
get_filename_component(work ${OUTPUT} DIRECTORY)
set(stage ${work}/${name}-files)
file(REMOVE_RECURSE ${stage})
file(MAKE_DIRECTORY ${stage}/web)
foreach(file Tourgate.dll Wardkey.dll Tessera.dll Kestrel.dll KestrelT.dll Vivify.dll sqlite3.dll ykt-agent.exe ykt-agentw.exe)
  file(COPY ${MSI_DIST_DIR}/${file} DESTINATION ${stage})
endforeach()
foreach(file ykt_agent_sample.html ykt-agent.js)
  file(COPY ${MSI_WEB_DIR}/${file} DESTINATION ${stage}/web)
endforeach()
file(WRITE ${stage}/agent-origins "")
set(unfinished ${OUTPUT}.part)
file(REMOVE ${OUTPUT} ${unfinished})

execute_process(
  COMMAND ${MSI_WIXL} --arch x86 -D Version=${VERSION} -D RequestGapDefault=${MSI_REQUEST_GAP_DEFAULT}
          -o ${unfinished} ${MSI_WXS}
  WORKING_DIRECTORY ${stage}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "wixl failed (${status}) on ${MSI_WXS}")
endif()

# What wixl has no attribute for, set in the Component table:
#   4   the key path is a registry value
#   16  permanent: removal leaves it (the administrator's settings)
#   128 never overwrite: not installed when its key path exists (the
#       allow-list file an administrator has filled)
# and the conditions that install a setting only where its value is absent
# (the properties come from the registry searches in ykt.wxs).
set(component_rules
  "RequestGapSetting|20|NOT YKT_REQUEST_GAP_FOUND"
  "AllowedOriginsSetting|20|NOT YKT_ALLOWED_ORIGINS_FOUND"
  "AgentOrigins|144|")
set(queries)
foreach(rule ${component_rules})
  string(REPLACE "|" ";" fields "${rule}")
  list(GET fields 0 component)
  list(GET fields 1 attributes)
  list(GET fields 2 condition)
  if(condition)
    set(setCondition ", `Condition` = '${condition}'")
  else()
    set(setCondition "")
  endif()
  list(APPEND queries -q "UPDATE `Component` SET `Attributes` = ${attributes}${setCondition} WHERE `Component` = '${component}'")
endforeach()
execute_process(COMMAND ${MSI_MSIBUILD} ${unfinished} ${queries} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "msibuild failed (${status}) on ${unfinished}")
endif()

# Each rule must have found its component: a renamed one would otherwise
# leave a setting to be overwritten by the next upgrade.
execute_process(COMMAND ${MSI_MSIINFO} export ${unfinished} Component
                OUTPUT_VARIABLE table RESULT_VARIABLE status)
foreach(rule ${component_rules})
  string(REPLACE "|" ";" fields "${rule}")
  list(GET fields 0 component)
  list(GET fields 1 attributes)
  if(NOT table MATCHES "\n${component}\t[^\t]*\t[^\t]*\t${attributes}\t")
    message(FATAL_ERROR "the package's component ${component} did not get the attributes ${attributes}")
  endif()
endforeach()

file(RENAME ${unfinished} ${OUTPUT})
file(REMOVE_RECURSE ${stage})

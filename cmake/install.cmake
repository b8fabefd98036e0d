# What `cmake --install` puts under the prefix: the programs, the data they come with, and the files a desktop
# and a shell find them by. Nothing the programs write goes there: an installed program (PREFIX/bin beside
# PREFIX/share/lanque) keeps its settings, lists and databases in $XDG_DATA_HOME/lanque.
include(GNUInstallDirs)

set(LANQUE_APP_ID org.lanque.Lanque)
set(LANQUE_DIST ${PROJECT_SOURCE_DIR}/dist)
set(LANQUE_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/lanque)

set(installed_programs lanque-collect lanque-services)
if(LANQUE_BUILD_GUI)
  list(PREPEND installed_programs lanque)
endif()
install(TARGETS ${installed_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The schemas are compiled into the programs; the server's are here for an administrator who prepares the
# shared database by hand. The folder also marks the installed layout the programs look for.
install(FILES ${PROJECT_SOURCE_DIR}/src/db/schema/server_page_url.sql
              ${PROJECT_SOURCE_DIR}/src/db/schema/server_spider_result.sql
              ${PROJECT_SOURCE_DIR}/src/db/schema/server_keyword_queue.sql
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lanque/schema)

if(LANQUE_BUILD_GUI)
  install(FILES ${LANQUE_DIST}/${LANQUE_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${LANQUE_DIST}/${LANQUE_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES ${LANQUE_DIST}/icons/lanque.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
          RENAME ${LANQUE_APP_ID}.svg)
  foreach(size 16 24 32 48 64 128 256)
    install(FILES ${LANQUE_DIST}/icons/lanque-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME ${LANQUE_APP_ID}.png)
  endforeach()
endif()

# Manual pages and the changelog go compressed, as Debian keeps them (gzip -n: no name or time inside,
# so the package is the same on every build).
find_program(GZIP_PROGRAM gzip REQUIRED)
set(manual_pages lanque-collect.1 lanque-services.1)
if(LANQUE_BUILD_GUI)
  list(APPEND manual_pages lanque.1)
endif()
set(compressed_files)
foreach(page ${manual_pages})
  list(APPEND compressed_files ${LANQUE_DIST}/man/${page})
endforeach()
list(APPEND compressed_files ${LANQUE_DIST}/debian/changelog)
set(compressed_outputs)
foreach(file ${compressed_files})
  get_filename_component(name ${file} NAME)
  set(output ${CMAKE_BINARY_DIR}/dist/${name}.gz)
  add_custom_command(OUTPUT ${output} COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/dist
                     COMMAND ${GZIP_PROGRAM} -9nc ${file} > ${output} DEPENDS ${file} VERBATIM)
  list(APPEND compressed_outputs ${output})
endforeach()
add_custom_target(lanque_dist_files ALL DEPENDS ${compressed_outputs})
foreach(page ${manual_pages})
  install(FILES ${CMAKE_BINARY_DIR}/dist/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

install(FILES ${LANQUE_DIST}/completion/lanque-collect.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME lanque-collect)
install(FILES ${LANQUE_DIST}/completion/_lanque-collect DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)

# The daily collection is an example to copy and adapt (its keyword file is the user's), not a unit that
# starts by itself.
install(FILES ${LANQUE_DIST}/systemd/lanque-collect.service ${LANQUE_DIST}/systemd/lanque-collect.timer
        DESTINATION ${LANQUE_DOC_DIR}/examples/systemd)
install(FILES ${LANQUE_DIST}/debian/copyright ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${LANQUE_DOC_DIR})
install(FILES ${CMAKE_BINARY_DIR}/dist/changelog.gz DESTINATION ${LANQUE_DOC_DIR})

# The programs and files the install rules take, built without the tests (scripts/package, CI's package
# check); `cmake --install` and cpack then install what is built instead of building everything first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
add_custom_target(lanque_installed DEPENDS ${installed_programs} lanque_dist_files)

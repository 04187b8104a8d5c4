# What `cmake --install` puts under the prefix, where a Debian user looks for it:
#   lib/orvano/               Orvano.hbd with its X11 display plugin and Styles/ beside it (the
#                             module finds both beside itself), and hbd-host, which loads the
#                             module beside it
#   bin/hbd-host              a relative symbolic link to it: the program finds its own file
#                             through /proc/self/exe, which names the link's target
#   include/orvano/hbd.h      the C header for hosts
#   share/doc/orvano/         README, the host's page, the module's page and the example host with
#                             the sample order and statement it reads
include(GNUInstallDirs)
set(KX_INSTALL_MODULE_DIR ${CMAKE_INSTALL_LIBDIR}/orvano)
set(KX_INSTALL_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/orvano)

install(TARGETS Orvano LIBRARY DESTINATION ${KX_INSTALL_MODULE_DIR})
if(TARGET kx-display-x11)
  install(TARGETS kx-display-x11 LIBRARY DESTINATION ${KX_INSTALL_MODULE_DIR})
endif()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/src/controls/Styles/ DESTINATION ${KX_INSTALL_MODULE_DIR}/Styles)
install(TARGETS hbd-host RUNTIME DESTINATION ${KX_INSTALL_MODULE_DIR})

# The link is relative, so that the tree can be moved or installed into a staging folder.
set(bin_dir ${CMAKE_INSTALL_BINDIR})
set(module_dir ${KX_INSTALL_MODULE_DIR})
if(NOT IS_ABSOLUTE "${bin_dir}")
  set(bin_dir /prefix/${bin_dir})
endif()
if(NOT IS_ABSOLUTE "${module_dir}")
  set(module_dir /prefix/${module_dir})
endif()
file(RELATIVE_PATH hbd_host_link ${bin_dir} ${module_dir}/hbd-host)
install(CODE "
  set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  if(IS_ABSOLUTE \"${CMAKE_INSTALL_BINDIR}\")
    set(bin \"\$ENV{DESTDIR}${CMAKE_INSTALL_BINDIR}\")
  endif()
  file(MAKE_DIRECTORY \"\${bin}\")
  file(REMOVE \"\${bin}/hbd-host\")
  message(STATUS \"Installing: \${bin}/hbd-host -> ${hbd_host_link}\")
  file(CREATE_LINK \"${hbd_host_link}\" \"\${bin}/hbd-host\" SYMBOLIC)
")

install(FILES ${PROJECT_SOURCE_DIR}/include/orvano/hbd.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/orvano)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/host-api.md ${PROJECT_SOURCE_DIR}/docs/module.md
        DESTINATION ${KX_INSTALL_DOC_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/examples/host.c ${PROJECT_SOURCE_DIR}/examples/payment-order.xml
              ${PROJECT_SOURCE_DIR}/examples/bank-statement.xml
        DESTINATION ${KX_INSTALL_DOC_DIR}/examples)

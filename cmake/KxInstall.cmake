# What `cmake --install` puts under the prefix, where a Debian user looks for it:
#   lib/orvano/               Orvano.hbd with its X11 display plugin and Styles/ beside it (the
#                             module finds both beside itself), and hbd-host, which loads the
#                             module beside it
#   bin/hbd-host              a relative symbolic link to it: the program finds its own file
#                             through /proc/self/exe, which names the link's target
#   include/orvano/hbd.h      the C header for hosts
#   lib/pkgconfig/orvano-hbd.pc  for a host's build: the header's folder in Cflags, the module's
#                             folder and file as the variables moduledir and module
#   lib/pkgconfig/orvano-hbd-linked.pc  for a host linked against the module instead of dlopen:
#                             the same Cflags, and Libs that link Orvano.hbd by its file name
#                             (-l:Orvano.hbd, recorded by its SONAME) with lib/orvano/ as the
#                             program's run path
#   share/doc/orvano/         README.md, docs/ (the pages), examples/ (the example host with the
#                             sample order and statement it reads) and include/orvano/hbd.h: the
#                             pages link to each other and to these as they do in the source tree
include(GNUInstallDirs)
set(KX_INSTALL_MODULE_DIR ${CMAKE_INSTALL_LIBDIR}/orvano)
set(KX_INSTALL_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/orvano)

install(TARGETS Orvano LIBRARY DESTINATION ${KX_INSTALL_MODULE_DIR})
if(TARGET kx-display-x11)
  install(TARGETS kx-display-x11 LIBRARY DESTINATION ${KX_INSTALL_MODULE_DIR})
endif()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/src/controls/Styles/ DESTINATION ${KX_INSTALL_MODULE_DIR}/Styles)
install(TARGETS hbd-host RUNTIME DESTINATION ${KX_INSTALL_MODULE_DIR})
install(TARGETS hbd-host-exit LIBRARY DESTINATION ${KX_INSTALL_MODULE_DIR})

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

# The pkg-config file is written at the install, when the prefix is the one installed into
# (`cmake --install --prefix` chooses it then); a folder given as an absolute path stays as given.
install(CODE "
  set(prefix \"\${CMAKE_INSTALL_PREFIX}\")
  set(includedir \"${CMAKE_INSTALL_INCLUDEDIR}\")
  set(moduledir \"${KX_INSTALL_MODULE_DIR}\")
  set(pcdir \"${CMAKE_INSTALL_LIBDIR}/pkgconfig\")
  foreach(dir includedir moduledir pcdir)
    if(NOT IS_ABSOLUTE \"\${\${dir}}\")
      set(\${dir} \"\${prefix}/\${\${dir}}\")
    endif()
  endforeach()
  set(pc \"\$ENV{DESTDIR}\${pcdir}/orvano-hbd.pc\")
  message(STATUS \"Installing: \${pc}\")
  file(WRITE \"\${pc}\" \"prefix=\${prefix}
includedir=\${includedir}
moduledir=\${moduledir}
module=\${moduledir}/Orvano.hbd

Name: orvano-hbd
Description: The C header of the home-banking driver module Orvano.hbd, and where the module is
Version: 1.0
Cflags: -I\${includedir}
Libs: -ldl
\")
  set(pc \"\$ENV{DESTDIR}\${pcdir}/orvano-hbd-linked.pc\")
  message(STATUS \"Installing: \${pc}\")
  file(WRITE \"\${pc}\" \"prefix=\${prefix}
includedir=\${includedir}
moduledir=\${moduledir}
module=\${moduledir}/Orvano.hbd

Name: orvano-hbd-linked
Description: Orvano.hbd linked into a host: the C header, and the module found in its folder at run time
Version: 1.0
Cflags: -I\${includedir}
Libs: -L\${moduledir} -l:Orvano.hbd -Wl,-rpath,\${moduledir}
\")
")

# The pages keep the layout of the source tree: README.md beside docs/, the pages' links to the
# header and the example host lead to the copies beside them.
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${KX_INSTALL_DOC_DIR})
file(GLOB kx_doc_pages ${PROJECT_SOURCE_DIR}/docs/*.md)
install(FILES ${kx_doc_pages} DESTINATION ${KX_INSTALL_DOC_DIR}/docs)
install(FILES ${PROJECT_SOURCE_DIR}/include/orvano/hbd.h DESTINATION ${KX_INSTALL_DOC_DIR}/include/orvano)
install(FILES ${PROJECT_SOURCE_DIR}/examples/host.c ${PROJECT_SOURCE_DIR}/examples/payment-order.xml
              ${PROJECT_SOURCE_DIR}/examples/bank-statement.xml
        DESTINATION ${KX_INSTALL_DOC_DIR}/examples)

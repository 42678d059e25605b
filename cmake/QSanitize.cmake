if(Q_SANITIZE)
  # -O1 with line tables only: the sanitizers' reports keep their file and line, and the tree
  # compiles in about two thirds of the time -O2 -g takes.
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined -O1 -g1)
  add_link_options(-fsanitize=address,undefined)
endif()

; Tarnvolde streaming decruncher, page form: tvs_decrunch_pages hands its
; output to the caller's tvs_put_page a whole page at a time (calling
; convention in decrunch_stream.s and target/README.md).
TVS_PAGES = 1
        .include "decrunch_stream.s"

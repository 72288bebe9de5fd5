/* CONTROL_SKEL: the template builtin. An entry of this type runs an instance that does
 * nothing; a new builtin starts as a copy of this unit, with its row added to the table. */
#include "bgenerate.h"

namespace {

/* The private record; a builtin keeps its state here, one record per instance. */
typedef struct SKEL_prv_data {
    int placeholder;
} SKEL_prv_data;

BOOL SKEL_init(void *, BUILTIN_common_params *, CONF_node *, CONF_node *, BUILTIN_running *)
{
    return TRUE;
}

void SKEL_post_init(void *, BUILTIN_common_params *, BUILTIN_running *)
{
}

FTIME SKEL_think(void *, BUILTIN_common_params *, BUILTIN_running *)
{
    return -1.0;
}

void SKEL_msg_proc(void *, BUILTIN_common_params *, BUILTIN_msg_params *, BUILTIN_running *)
{
}

void SKEL_cleanup(void *, BUILTIN_running *)
{
}

} // namespace

const BUILTIN_DECL BDCL_CONTROL_SKEL = {
    .sz_private = sizeof(SKEL_prv_data),
    .init = SKEL_init,
    .post_init = SKEL_post_init,
    .cleanup = SKEL_cleanup,
    .think = SKEL_think,
    .msg_proc = SKEL_msg_proc,
};

#ifndef KESP_STANDIN_DESCRIPTORS_H
#define KESP_STANDIN_DESCRIPTORS_H

namespace kesp_standin {

// How many file descriptors this process has open. Works inside a confined
// root, where there is no /proc to list them.
int open_descriptor_count();

}  // namespace kesp_standin

#endif  // KESP_STANDIN_DESCRIPTORS_H

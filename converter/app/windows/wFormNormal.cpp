/*
 * Registers the form class and lets the system choose where its window first appears.
 */
#include "converter/app/windows/wFormNormal.h"

namespace framemill {

VCL_DEFINE_CLASS(TFormNormal, TFormBasic)

TFormNormal::TFormNormal(TComponent* owner) : TFormBasic(owner) {
    SetPosition(poDefaultPosOnly);
}

} // namespace framemill

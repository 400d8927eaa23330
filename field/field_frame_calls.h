// Field-character calls the field frame makes directly; the character
// drawing provides them.
#pragma once

void SubmitFieldChrs();
void DrawShadows();

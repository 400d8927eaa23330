vs.1.1
#define A B B
#define B A A
mov oPos, A

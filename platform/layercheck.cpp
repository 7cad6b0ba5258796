// The whole of one layer, linked with nothing above it: this program exists only to be linked.
int main() { return 0; }

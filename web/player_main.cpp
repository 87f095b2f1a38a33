// player.wasm is the player library and nothing else: the page calls the music_ operations.
int main() {
    return 0;
}

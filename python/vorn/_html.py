def render(results, summary):
    return "<html></html>"
